// The sign-in window's forms with odd input, in the real app against the devapi.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { clickText, retype, showLoginForm, waitForSignInForm, waitForText } from './signInFlow';

describe('sign-in window forms', () => {
  const app = appAgainstDevApi();

  it.each([
    { link: '忘记密码？', submit: '发送重置邮件', fill: [] as [string, string][] },
    {
      link: '初始化管理员',
      submit: '创建并登录',
      fill: [
        ['input[name=firstname]', '岚'],
        ['input[name=new-password]', 'RootAdmin2026'],
        ['input[name=repeat-password]', 'RootAdmin2026'],
      ] as [string, string][],
    },
  ])('"$link" sends a malformed address and shows the answer', async ({ link, submit, fill }) => {
    await waitForSignInForm(app.host);
    await showLoginForm(app.host);
    await clickText(app.host, 'login', 'button', link);
    await retype(app.host, 'login', 'input[name=email]', 'not-an-email');
    for (const [css, text] of fill) await retype(app.host, 'login', css, text);
    await clickText(app.host, 'login', 'button[type=submit]', submit);
    await waitForText(app.host, 'login', '邮箱格式不正确');
    await clickText(app.host, 'login', 'button', '返回登录');
  });

  it('long input never runs under the buttons inside a field', async () => {
    await waitForSignInForm(app.host);
    await showLoginForm(app.host);
    const long = 'An-Unusually-Long-Password-Pasted-From-A-Manager-2026';
    await retype(app.host, 'login', 'input[name=password]', long);
    // Where the field's text may be drawn, and where its "显示密码" button starts.
    const { textRight, buttonLeft } = await app.host.run<{
      textRight: number;
      buttonLeft: number;
    }>(
      'login',
      `const input = document.querySelector('input[name=password]');
       const button = input.parentElement.querySelector('button');
       const box = input.getBoundingClientRect();
       const style = getComputedStyle(input);
       return {
         textRight: box.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth),
         buttonLeft: button.getBoundingClientRect().left,
       };`,
    );
    expect(textRight).toBeLessThanOrEqual(buttonLeft);
  });
});
