// The code that draws each built screen of the main window, by its path in the route table.
// It lives here, with the app, so that the core never imports a subsystem.
import type { ScreenTable } from './core/shell/mainRouter';

export const SCREENS: ScreenTable = {
  '/home': () => import('./core/home/HomeScreen'),
  '/order-operations/orders': () => import('./orders/workbench/AllOrdersScreen'),
  '/order-operations/orders/:orderId': () => import('./orders/detail/OrderDetailScreen'),
  '/order-operations/orders/views/pending': () => import('./orders/workbench/PendingScreen'),
  '/order-operations/orders/views/anomalies': () => import('./orders/workbench/AnomaliesScreen'),
  '/order-operations/orders/views/reassignment-requests': () =>
    import('./orders/workbench/ReassignmentRequestsScreen'),
  '/order-operations/quotes': () => import('./orders/quotes/QuotesScreen'),
  '/order-operations/reviews/list': () => import('./orders/reviews/ReviewsScreen'),
  '/order-operations/reviews/appeals': () => import('./orders/reviews/AppealsScreen'),
  '/order-operations/customer-acceptance/pending': () =>
    import('./orders/acceptance/PendingCompletionsScreen'),
  '/order-operations/customer-acceptance/arbitration': () =>
    import('./orders/acceptance/ArbitrationScreen'),
  '/system-management/admin-accounts': () => import('./accounts/adminRoles/AdminAccountsScreen'),
  '/system-management/role-permissions': () => import('./accounts/adminRoles/RolesScreen'),
  '/system-management/dictionaries': () => import('./accounts/dictionaries/DictionariesScreen'),
  '/order-operations/after-sales': () => import('./orders/afterSales/AfterSalesScreen'),
  '/product-management': () => import('./catalog/games/GamesScreen'),
  '/product-management/games/:gameId/attributes': () =>
    import('./catalog/workbench/AttributeWorkbenchScreen'),
  '/product-management/packages': () => import('./catalog/packages/PackagesScreen'),
  '/product-management/service-types': () => import('./catalog/serviceTypes/ServiceTypesScreen'),
  '/system-management/notifications': () =>
    import('./system/notifications/NotificationCenterScreen'),
  '/product-management/material-library': () =>
    import('./catalog/materialLibrary/MaterialLibraryScreen'),
  '/system-management/configuration-domains/management': () =>
    import('./system/configuration/DomainsScreen'),
  '/system-management/configuration-domains/history': () =>
    import('./system/configuration/HistoryScreen'),
  '/system-management/configuration-domains/readiness': () =>
    import('./system/configuration/ReadinessScreen'),
  '/system-management/configuration-domains/access': () =>
    import('./system/configuration/AccessScreen'),
  '/order-operations/communication-center': () =>
    import('./orders/communication/CommunicationCenterScreen'),
  '/system-management/security-configuration/api-encryption': () =>
    import('./system/api-encryption/ApiEncryptionScreen'),
  '/system-management/audit-logs': () => import('./system/audit/AuditLogScreen'),
  '/system-management/operations': () => import('./system/operations/OperationsScreen'),
  '/system-management/error-messages': () => import('./system/error-messages/ErrorMessagesScreen'),
  '/finance-operations/payments/commission-plans': () =>
    import('./finance/paymentCenter/plans/CommissionPlansScreen'),
  '/finance-operations/payments/commission-bindings': () =>
    import('./finance/paymentCenter/bindings/CommissionBindingsScreen'),
  '/finance-operations/payments/withdrawals': () =>
    import('./finance/paymentCenter/withdrawals/WithdrawalsScreen'),
  '/finance-operations/payments/orders': () =>
    import('./finance/paymentCenter/paymentOrders/PaymentOrdersScreen'),
  '/finance-operations/payments/fund-transfers': () =>
    import('./finance/paymentCenter/transfers/FundTransfersScreen'),
  '/finance-operations/payments/ledger': () =>
    import('./finance/paymentCenter/ledger/LedgerScreen'),
};
